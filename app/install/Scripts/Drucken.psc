// Print script: Ergebnis previews the test record of the current order.
// The template is the order's Report, else "Rep_" + Methode, else
// "Rep_Prüfung": the first plain name whose file is in the report folder.
// Texts inside a script are Windows-1252 while the station names its files
// in UTF-8, so a file is looked for under the UTF-8 spelling of its name.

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

// The Unicode code point of a Windows-1252 character; the five unassigned
// bytes stand for themselves.
function CodePoint(c: Integer): Integer;
begin
  case c of
    $80: Result := $20AC;
    $82: Result := $201A;
    $83: Result := $0192;
    $84: Result := $201E;
    $85: Result := $2026;
    $86: Result := $2020;
    $87: Result := $2021;
    $88: Result := $02C6;
    $89: Result := $2030;
    $8A: Result := $0160;
    $8B: Result := $2039;
    $8C: Result := $0152;
    $8E: Result := $017D;
    $91: Result := $2018;
    $92: Result := $2019;
    $93: Result := $201C;
    $94: Result := $201D;
    $95: Result := $2022;
    $96: Result := $2013;
    $97: Result := $2014;
    $98: Result := $02DC;
    $99: Result := $2122;
    $9A: Result := $0161;
    $9B: Result := $203A;
    $9C: Result := $0153;
    $9E: Result := $017E;
    $9F: Result := $0178;
  else
    Result := c;
  end;
end;

// A Windows-1252 text as the bytes of its UTF-8 spelling.
function Utf8Bytes(text: string): string;
var
  i, c: Integer;
begin
  Result := '';
  for i := 1 to Length(text) do
  begin
    c := CodePoint(Ord(text[i]));
    if c < $80 then
      Result := Result + Chr(c)
    else if c < $800 then
      Result := Result + Chr($C0 or (c shr 6)) + Chr($80 or (c and $3F))
    else
      Result := Result + Chr($E0 or (c shr 12)) + Chr($80 or ((c shr 6) and $3F)) + Chr($80 or (c and $3F));
  end;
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
    Result := FileExists(Utf8Bytes(path));
  end;
end;

// Previews the current order's test record with the chosen template; false
// when none is found (after a message) or the report fails (the report
// module logs why).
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
    Result := previewreport(Reportspath + '/' + name)
  else
  begin
    fehlermeldung('Keine Druckvorlage gefunden (' + report + ', Rep_' + methode + ', Rep_Prüfung) in ' + Reportspath);
    Result := False;
  end;
end;
