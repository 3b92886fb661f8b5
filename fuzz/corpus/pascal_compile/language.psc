program Sample;
uses Classes, SysUtils;
const N = 10; Name = 'Z'#252'nder';
type TVec = array[1..N] of Double;
var v: TVec; L: TStringList; i: Integer; s: string = 'x';
function Sum(const a: TVec): Double;
var k: Integer;
begin
  Result := 0;
  for k := Low(a) to High(a) do Result := Result + a[k];
end;
procedure Fill(var a: TVec);
  procedure One(k: Integer); begin a[k] := k * 1.5 end;
var k: Integer;
begin
  for k := 1 to N do One(k);
end;
begin
  Fill(v);
  L := TStringList.Create;
  try
    L.Add(Format('%.2f', [Sum(v)]));
    with L do Add(IntToStr(Count));
    case L.Count of 1..2: print(L.Text) else print('?') end;
    if (L <> nil) and (L.IndexOf('x') < 0) then print($FF shl 2);
    repeat Inc(i) until i >= 3;
    while i > 0 do begin Dec(i); if i = 1 then Break else Continue end;
  finally
    L.Free;
  end;
  try
    raise EConvertError.Create('x');
  except
    on E: EConvertError do print(E.Message);
    else raise;
  end;
  print(s[1] in ['a'..'z']);
end.
