// Control script of the Logit method: Messungvorbereiten appends the next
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

// The up-and-down rule: level 0 first, one level down after a fire, one
// up after a no-fire.
function ChooseNext: Boolean;
begin
  if ShotCount = 0 then
    NextLevel := 0
  else if ShotFired[ShotCount - 1] then
    NextLevel := ShotLevel[ShotCount - 1] - 1
  else
    NextLevel := ShotLevel[ShotCount - 1] + 1;
  NextX := LevelX(NextLevel);
  NextStep := ShotCount + 1;
  NextText := 'Stufe ' + IntToStr(NextLevel);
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
