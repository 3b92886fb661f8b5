// Control script of the Langlie method: Messungvorbereiten appends the next
// shot, MessreiheBeenden closes the order when the series is complete.

// The order's shots (by Messwertnr ascending), the regulated quantity and
// the shot appended for the next measurement. Each control script carries
// this part itself: the engine has no include of other script files.
var
  ShotX: array of Double;
  ShotFired: array of Boolean;
  ShotLevel: array of Integer;
  ShotCount: Integer;
  NextLevel: Integer;
  NextX: Double;
  NextStep: Integer;
  NextText: string;

// Reads the current order's shots into the arrays, sorted by Messwertnr.
procedure LoadShots;
var
  nr: array of Integer;
  i, j, n: Integer;
begin
  n := Messwerte.RecordCount;
  SetLength(nr, n);
  SetLength(ShotX, n);
  SetLength(ShotFired, n);
  SetLength(ShotLevel, n);
  ShotCount := 0;
  Messwerte.First;
  while (not Messwerte.Eof) and (ShotCount < n) do
  begin
    j := ShotCount;
    while (j > 0) and (nr[j - 1] > Messwerte.FieldByName('Messwertnr').AsInteger) do
    begin
      nr[j] := nr[j - 1];
      ShotX[j] := ShotX[j - 1];
      ShotFired[j] := ShotFired[j - 1];
      ShotLevel[j] := ShotLevel[j - 1];
      j := j - 1;
    end;
    nr[j] := Messwerte.FieldByName('Messwertnr').AsInteger;
    ShotX[j] := Messwerte.FieldByName('Regelparameter').AsFloat;
    ShotFired[j] := Messwerte.FieldByName('Zuendergebnis').AsInteger = 1;
    ShotLevel[j] := Messwerte.FieldByName('Regelstufe').AsInteger;
    ShotCount := ShotCount + 1;
    Messwerte.Next;
  end;
end;

// The Messwerte field the order regulates; empty when none is chosen.
function RegulatedField: string;
begin
  if Auftraege.FieldByName('RegelungZeit').AsInteger >= 1 then
    Result := 'Impulsdauer'
  else if Auftraege.FieldByName('RegelungStrom').AsInteger >= 1 then
    Result := 'Zuendstrom'
  else if Auftraege.FieldByName('RegelungSpannung').AsInteger >= 1 then
    Result := 'Zuendspannung'
  else
    Result := '';
end;

// The stimulus of a level, to 6 decimals.
function LevelX(level: Integer): Double;
begin
  Result := SimpleRoundTo(Auftraege.FieldByName('Startwert').AsFloat +
    level * Auftraege.FieldByName('Schrittweite').AsFloat, -6);
end;

// True when the order runs as No-Fire test (any other Verfahren: All-Fire).
function NoFire: Boolean;
begin
  Result := Auftraege.FieldByName('Verfahren').AsString = 'No-Fire';
end;

// Sets one stimulus field of the new shot: the stimulus when it is the
// regulated one, else the order's default value.
procedure SetStimulus(field, regulated, defaultField: string);
begin
  if field = regulated then
    Messwerte.FieldByName(field).AsFloat := NextX
  else
    Messwerte.FieldByName(field).Value := Auftraege.FieldByName(defaultField).Value;
end;

// Between the limits L = XMin_Test and U = XMax_Test: the first shot at
// (L + U)/2; after shot n, with p the latest earlier shot from which on the
// fires and no-fires balance, halfway between x(n) and x(p); without one,
// halfway to L after a fire, to U after a no-fire. Level 0 throughout.
function ChooseNext: Boolean;
var
  lower, upper: Double;
  balance, i, p, last: Integer;
begin
  Result := False;
  if Auftraege.FieldByName('XMin_Test').IsNull or Auftraege.FieldByName('XMax_Test').IsNull or
     (Auftraege.FieldByName('XMin_Test').AsFloat >= Auftraege.FieldByName('XMax_Test').AsFloat) then
  begin
    fehlermeldung('Langlie: Start Xmin < Start Xmax eingeben');
    Exit;
  end;
  lower := Auftraege.FieldByName('XMin_Test').AsFloat;
  upper := Auftraege.FieldByName('XMax_Test').AsFloat;
  last := ShotCount - 1;
  if ShotCount = 0 then
    NextX := (lower + upper) / 2
  else
  begin
    p := -1;
    balance := 0;
    i := last;
    while (i >= 0) and (p < 0) do
    begin
      if ShotFired[i] then balance := balance + 1 else balance := balance - 1;
      if balance = 0 then p := i;
      i := i - 1;
    end;
    if p >= 0 then
      NextX := (ShotX[last] + ShotX[p]) / 2
    else if ShotFired[last] then
      NextX := (ShotX[last] + lower) / 2
    else
      NextX := (ShotX[last] + upper) / 2;
  end;
  NextX := SimpleRoundTo(NextX, -6);
  NextLevel := 0;
  NextStep := ShotCount + 1;
  NextText := 'Schritt ' + IntToStr(NextStep);
  Result := True;
end;

// Appends the next shot of the order at the level and stimulus the method
// chooses; false, with a message and nothing appended, when the series is
// complete, no quantity is regulated or the stimulus is not positive.
function Messungvorbereiten: Boolean;
var
  regulated: string;
  total: Integer;
begin
  Result := False;
  regulated := RegulatedField;
  if regulated = '' then
  begin
    fehlermeldung('Keine Regelgröße gewählt');
    Exit;
  end;
  LoadShots;
  total := Auftraege.FieldByName('AnzahlPrueflinge').AsInteger;
  if ShotCount >= total then
  begin
    fehlermeldung('Serie vollständig: ' + IntToStr(total) + ' Prüflinge');
    Exit;
  end;
  if not ChooseNext then Exit;
  if NextX <= 0 then
  begin
    fehlermeldung('Reizwert nicht positiv: ' + FloatToStr(NextX));
    Exit;
  end;
  if (ShotCount = 0) and Auftraege.FieldByName('Startzeit').IsNull then
  begin
    Auftraege.Edit;
    Auftraege.FieldByName('Startzeit').AsDateTime := Now;
    Auftraege.Post;
  end;
  Messwerte.Append;
  Messwerte.FieldByName('Auftragsnr').AsString := Auftraege.FieldByName('Auftragsnr').AsString;
  Messwerte.FieldByName('AuftragSuffix').AsString := Auftraege.FieldByName('AuftragSuffix').AsString;
  Messwerte.FieldByName('Messwertnr').AsInteger := ShotCount + 1;
  Messwerte.FieldByName('Regelstufe').AsInteger := NextLevel;
  Messwerte.FieldByName('Regelparameter').AsFloat := NextX;
  SetStimulus('Impulsdauer', regulated, 'DefaultwertZeit');
  SetStimulus('Zuendstrom', regulated, 'DefaultwertStrom');
  SetStimulus('Zuendspannung', regulated, 'DefaultwertSpannung');
  Messwerte.FieldByName('Pruefschritt').AsInteger := NextStep;
  Messwerte.FieldByName('Pruefschritt_txt').AsString := NextText;
  Messwerte.Post;
  Result := True;
end;

// Closes the order once it holds AnzahlPrueflinge shots.
function MessreiheBeenden: Boolean;
begin
  if (Messwerte.RecordCount >= Auftraege.FieldByName('AnzahlPrueflinge').AsInteger) and
     (Auftraege.FieldByName('Abgeschlossen').AsInteger <> 1) then
  begin
    Auftraege.Edit;
    Auftraege.FieldByName('Abgeschlossen').AsInteger := 1;
    Auftraege.Post;
  end;
  Result := True;
end;
