function v = gf2_chain_solve(c, v)
%GF2_CHAIN_SOLVE The pivots of an encoder's parity solver, for many words at once.
%   V = GF2_CHAIN_SOLVE(C, V) returns p = V + D * p (mod 2), D the strictly
%   lower triangular matrix of the earlier pivots of each pivot, by the
%   schedule C that gf2_encoder made for D: rounds of pointer jumping
%   ('jump': step k adds the values of nodes C.jump{k} to nodes C.at{k}, all
%   at once, so each node ends holding the sum along its parent path) or one
%   sparse step per level ('levels'). V is n_pivots x count, entries 0 and 1.
v = double(v);
if strcmp(c.kind, 'jump')
  p = jump_sums(c, v);
  % Round s makes the pivots of stage s exact (see gf2_encoder).
  for s = 2:c.n_stages
    p = jump_sums(c, v + c.extra * p);
  end
  v = p;
else
  v = mod(v, 2);
  for l = 1:numel(c.members)
    m = c.members{l};
    v(m, :) = mod(v(m, :) + c.parts{l} * v, 2);
  end
end
end

function v = jump_sums(c, v)
% Path sums over the parent trees, mod 2. The sums before the mod are at
% most n_pivots times the largest entry: exact in doubles.
for k = 1:numel(c.at)
  v(c.at{k}, :) = v(c.at{k}, :) + v(c.jump{k}, :);
end
v = mod(v, 2);
end
