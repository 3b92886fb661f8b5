// Print script: Ergebnis previews the test record of the current order.
// The template is the order's Report, else "Rep_" + Methode, else
// "Rep_Prüfung": the first plain name whose file is in the report folder.

// True when name may name a file of the report folder: not empty, no
// folder separator, no "..", no control character.
function PlainName(name: string): Boolean;
var
  i: Integer;
begin
  Result := (name <> '') and (Pos('/', name) = 0) and (Pos('\', name) = 0) and (Pos('..', name) = 0);
  for i := 1 to Length(name) do
    if Ord(name[i]) < 32 then
      Result := False;
end;

// True when name is plain and its template (extension ".fr3", as
// previewreport completes it) is in the report folder.
function TemplateFound(name: string): Boolean;
var
  path: string;
begin
  Result := False;
  if PlainName(name) then
  begin
    path := Reportspath + '/' + ChangeFileExt(name, '.fr3');
    Result := FileExists(path);
  end;
end;

// Previews the current order's test record with the chosen template; false
// when none is found or the report fails, each after a message saying why.
function Ergebnis: Boolean;
var
  report, methode, name: string;
begin
  report := Trim(Auftraege.FieldByName('Report').AsString);
  methode := Trim(Auftraege.FieldByName('Methode').AsString);
  name := report;
  if not TemplateFound(name) then
    name := 'Rep_' + methode;
  if not TemplateFound(name) then
    name := 'Rep_Prüfung';
  if TemplateFound(name) then
  begin
    Result := previewreport(Reportspath + '/' + name);
    if not Result then
      fehlermeldung(LastReportError);
  end
  else
  begin
    fehlermeldung('Keine Druckvorlage gefunden (' + report + ', Rep_' + methode + ', Rep_Prüfung) in ' + Reportspath);
    Result := False;
  end;
end;
