function v = gf2_chain_solve(c, v)
%GF2_CHAIN_SOLVE The pivots of an encoder's parity solver, for many words at once.
%   V = GF2_CHAIN_SOLVE(C, V) returns p = V + D * p (mod 2), D the strictly
%   lower triangular matrix of the earlier pivots of each pivot, by the
%   schedule C that gf2_encoder made for D: rounds of path sums over the
%   parent trees ('jump': running sums along each path when the trees are
%   paths, else pointer jumping, step k adding the values of nodes
%   C.jump{k} to nodes C.at{k} at once) or one sparse step per level
%   ('levels'). V is n_pivots x count, entries 0 and 1.
v = double(v);
if strcmp(c.kind, 'jump')
  % Words as rows while jumping: a step then gathers whole columns.
  v = v.';
  p = jump_sums(c, v);
  % Round s makes the pivots of stage s exact (see gf2_encoder).
  for s = 2:c.n_stages
    p = jump_sums(c, v + p * c.extra.');
  end
  v = p.';
else
  v = mod(v, 2);
  for l = 1:numel(c.members)
    m = c.members{l};
    v(m, :) = mod(v(m, :) + c.parts{l} * v(c.reads{l}, :), 2);
  end
end
end

function v = jump_sums(c, v)
% Path sums over the parent trees of the words in the rows of V, mod 2: by
% running sums along each path when the trees are paths, else by pointer
% jumping. The sums before the mod are at most n_pivots times the largest
% entry: exact in doubles.
if c.paths
  running = cumsum(v(:, c.path_order), 2);
  before = [zeros(rows(v), 1), running];
  v(:, c.path_order) = running - before(:, c.path_first(c.path_of));
else
  for k = 1:numel(c.at)
    v(:, c.at{k}) = v(:, c.at{k}) + v(:, c.jump{k});
  end
end
v = mod(v, 2);
end
