function s = pick(condition, a, b)
%PICK A if CONDITION holds, else B (a conditional expression for messages).
%   S = PICK(CONDITION, A, B)
if condition
  s = a;
else
  s = b;
end
end
