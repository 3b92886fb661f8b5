var a, b: Integer;
begin
  print('before');
  a := 1 + (b div b);
end.
