// Evaluation script of the Bruceton method: Dixon-Mood over the shots per
// level (the Regelstufen query), written into the current order. The part
// that writes the order is the same in every evaluation script: the engine
// has no include of other script files.

// The figures of one evaluation, set by the method's part: HasXq/HasS are
// false where the order's field stays null; Margin is the standard error
// DeltaXq is built on (S/sqrt N or SE(mu)); HasH tells whether H_SQRT holds.
var
  Xq, S, Margin, HSqrt: Double;
  HasXq, HasS, HasH: Boolean;
  NEff: Integer;
  Admissible: Boolean;
  Reason, Summary: string;

// Sets a float field of the order.
procedure SetFloat(name: string; value: Double);
begin
  Auftraege.FieldByName(name).AsFloat := value;
end;

// Writes the figures into the order: the table values, the margins towards
// the tested side, the quantile factors, the tested range (when testRange)
// and the texts; the operator's verdict Bewertung only when it is null.
procedure WriteResult(method: string; testRange: Boolean);
var
  p, tTest, fTest, deltaXq, deltas, mue, sigma: Double;
begin
  p := ReadKXSIniFloat('SYSTEMPARAMETER', 'Vertrauensniveau', 95, 0);
  tTest := T_Test(NEff, p);
  fTest := F_Test(NEff - 1, p);
  Auftraege.Edit;
  SetFloat('TTest', tTest);
  SetFloat('FTest', fTest);
  SetFloat('K1', 2.326347874);
  SetFloat('K2', 3.090232306);
  SetFloat('K3', 3.719016485);
  if HasXq then SetFloat('Xq', Xq) else Auftraege.FieldByName('Xq').Clear;
  if HasS and HasXq and (fTest >= 0) then
  begin
    deltaXq := tTest * Margin;
    deltas := S * (Sqrt(fTest) - 1);
    if Auftraege.FieldByName('Verfahren').AsString = 'No-Fire' then
      mue := Xq - deltaXq
    else
      mue := Xq + deltaXq;
    sigma := S + deltas;
    SetFloat('S', S);
    SetFloat('DeltaXq', deltaXq);
    SetFloat('Deltas', deltas);
    SetFloat('Mue', mue);
    SetFloat('Sigma', sigma);
    SetFloat('Xmax', mue + 3.090232306 * sigma);
    SetFloat('Xmin', mue - 3.090232306 * sigma);
  end
  else
  begin
    Auftraege.FieldByName('S').Clear;
    Auftraege.FieldByName('DeltaXq').Clear;
    Auftraege.FieldByName('Deltas').Clear;
    Auftraege.FieldByName('Mue').Clear;
    Auftraege.FieldByName('Sigma').Clear;
    Auftraege.FieldByName('Xmax').Clear;
    Auftraege.FieldByName('Xmin').Clear;
  end;
  if HasH then SetFloat('H_SQRT', HSqrt) else Auftraege.FieldByName('H_SQRT').Clear;
  if testRange then
  begin
    MWSortiert.First;
    if MWSortiert.Eof then
    begin
      Auftraege.FieldByName('XMin_Test').Clear;
      Auftraege.FieldByName('XMax_Test').Clear;
    end
    else
    begin
      SetFloat('XMin_Test', MWSortiert.FieldByName('Regelparameter').AsFloat);
      MWSortiert.Last;
      SetFloat('XMax_Test', MWSortiert.FieldByName('Regelparameter').AsFloat);
    end;
  end;
  if Admissible then
    Auftraege.FieldByName('Bewertungzulaessig').AsInteger := 1
  else
    Auftraege.FieldByName('Bewertungzulaessig').AsInteger := 0;
  Auftraege.FieldByName('BewertungzulaessigText').AsString := Reason;
  Auftraege.FieldByName('BewertetNach').AsString := method;
  Auftraege.FieldByName('BewertungText').AsString := method + ': n = ' + IntToStr(NEff) + Summary + '; ' + Reason;
  if Auftraege.FieldByName('Bewertung').IsNull then
    Auftraege.FieldByName('Bewertung').AsInteger := 0;
  Auftraege.Post;
end;

// Reopens the grouped queries so that they hold the order's current shots.
procedure ReopenQueries;
begin
  Bewertung.Close;
  Bewertung.Open;
  Regelstufen.Close;
  Regelstufen.Open;
  MWSortiert.Close;
  MWSortiert.Open;
end;

// The rarer event's count at the current Regelstufen row (fires on a tie).
function RarerCount(useFires: Boolean): Integer;
begin
  if useFires then
    Result := Regelstufen.FieldByName('NX').AsInteger
  else
    Result := Regelstufen.FieldByName('N0').AsInteger;
end;

// Dixon-Mood over the Regelstufen rows: the rarer event counted from the
// lowest level where it occurs; the figures are kept when not admissible.
procedure EvaluateBruceton;
var
  fires, noFires, lowest, ni, i: Integer;
  useFires, found: Boolean;
  n, a, b, d, m: Double;
begin
  fires := 0;
  noFires := 0;
  Regelstufen.First;
  while not Regelstufen.Eof do
  begin
    fires := fires + Regelstufen.FieldByName('NX').AsInteger;
    noFires := noFires + Regelstufen.FieldByName('N0').AsInteger;
    Regelstufen.Next;
  end;
  useFires := fires <= noFires;
  found := False;
  lowest := 0;
  Regelstufen.First;
  while not Regelstufen.Eof do
  begin
    ni := RarerCount(useFires);
    if (ni > 0) and ((not found) or (Regelstufen.FieldByName('Regelstufe').AsInteger < lowest)) then
    begin
      lowest := Regelstufen.FieldByName('Regelstufe').AsInteger;
      found := True;
    end;
    Regelstufen.Next;
  end;
  n := 0;
  a := 0;
  b := 0;
  Regelstufen.First;
  while not Regelstufen.Eof do
  begin
    ni := RarerCount(useFires);
    if ni > 0 then
    begin
      i := Regelstufen.FieldByName('Regelstufe').AsInteger - lowest;
      n := n + ni;
      a := a + i * ni;
      b := b + i * i * ni;
    end;
    Regelstufen.Next;
  end;
  NEff := Trunc(n);
  HasXq := False;
  HasS := False;
  HasH := False;
  Admissible := False;
  Summary := '';
  if n = 0 then
  begin
    Reason := 'Kein Ereignis der selteneren Art';
    Exit;
  end;
  d := Auftraege.FieldByName('Schrittweite').AsFloat;
  if useFires then
    Xq := Auftraege.FieldByName('Startwert').AsFloat + lowest * d + d * (a / n - 0.5)
  else
    Xq := Auftraege.FieldByName('Startwert').AsFloat + lowest * d + d * (a / n + 0.5);
  m := (n * b - a * a) / (n * n);
  S := 1.620 * d * (m + 0.029);
  Margin := S / Sqrt(n);
  HasXq := True;
  HasS := True;
  Summary := ', Xq = ' + FloatToStr(Xq) + ', S = ' + FloatToStr(S) + ', M = ' + FloatToStr(m);
  if n < 2 then
    Reason := 'Weniger als 2 Ereignisse'
  else if not (d > 0) then
    Reason := 'Schrittweite nicht positiv'
  else if not (m > 0.3) then
    Reason := 'M <= 0,3: Streuung zu klein'
  else
  begin
    Reason := 'Bewertung zulässig';
    Admissible := True;
  end;
end;

// Evaluates the current order's shots and writes the result into the order.
function Bewerten: Boolean;
begin
  ReopenQueries;
  EvaluateBruceton;
  WriteResult('Bruceton (Dixon-Mood)', True);
  Result := True;
end;
