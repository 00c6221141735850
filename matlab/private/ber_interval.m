function ci = ber_interval(k, n)
%BER_INTERVAL Two-sided 95 % Clopper-Pearson interval [low high] of a rate k/n.
%   CI = BER_INTERVAL(K, N) for K events in N trials; [NaN NaN] when N is 0.
%   The exact (Clopper-Pearson) interval from the beta quantiles: it never
%   undercovers, and for K = 0 its upper end, about 3.7/N, is the bound a
%   zero-error point is drawn at.

if n == 0
  ci = [NaN NaN];
  return;
end
low = 0;
high = 1;
if k > 0
  low = betaincinv(0.025, k, n - k + 1);
end
if k < n
  high = betaincinv(0.975, k + 1, n - k);
end
ci = [low high];
end
