function host_run_test(test_file)
% HOST_RUN_TEST  Runs one host test file and ends the host with its verdict.
%   HOST_RUN_TEST(TEST_FILE) runs the tests of TEST_FILE with the host's test
%   framework, prints failures and a summary (skipped tests included), and
%   exits with status 0 only when every test that ran passed.
  [passed, total, ~, ~, skipped, runtime_skipped] = test(test_file, 'quiet', stdout);
  [~, name] = fileparts(test_file);
  printf('%s: %d of %d tests passed, %d skipped\n', name, passed, total, skipped + runtime_skipped);
  exit(total == 0 || passed < total);
end
