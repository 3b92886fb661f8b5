-- The shot table of the station, the shots of three orders, and the
-- evaluation queries of the order given by --param.
CREATE TABLE Messwerte (
  Auftragsnr STRING(40),
  AuftragSuffix STRING(5),
  Messunglfdnr AUTOINC,
  Messwertnr INTEGER,
  Regelparameter FLOAT,
  Zuendstrom FLOAT,
  Zuendspannung FLOAT,
  Impulsdauer FLOAT,
  Zuenderwiderstand FLOAT,
  Zuenderwiderstandnachher FLOAT,
  Zuendergebnis INTEGER,
  Zuendverzoegerung FLOAT,
  Zeit DATETIME,
  Regelstufe INTEGER,
  Pruefschritt INTEGER,
  Pruefschritt_txt STRING(40),
  AUTOINDEXES
);
INSERT INTO Messwerte (Auftragsnr, AuftragSuffix, Messwertnr, Regelparameter, Zuenderwiderstand, Zuendergebnis, Zuendverzoegerung, Zeit, Regelstufe, Pruefschritt_txt)
  VALUES ('B2', '01', 1, 1.5, 2.0, 1, 0.25, :zeit, 1, 'Stufe 1');
INSERT INTO Messwerte (Auftragsnr, AuftragSuffix, Messwertnr, Regelparameter, Zuenderwiderstand, Zuendergebnis, Zuendverzoegerung, Zeit, Regelstufe, Pruefschritt_txt)
  VALUES ('B2', '01', 3, 1.5, 3.0, 1, 0.75, :zeit, 1, 'Stufe 1');
INSERT INTO Messwerte (Auftragsnr, AuftragSuffix, Messwertnr, Regelparameter, Zuenderwiderstand, Zuendergebnis, Zuendverzoegerung, Zeit, Regelstufe, Pruefschritt_txt)
  VALUES ('B2', '01', 2, 1.5, 2.5, 0, 0.5, :zeit, 1, 'Stufe 1');
INSERT INTO Messwerte (Auftragsnr, AuftragSuffix, Messwertnr, Regelparameter, Zuenderwiderstand, Zuendergebnis, Zuendverzoegerung, Zeit, Regelstufe, Pruefschritt_txt)
  VALUES ('B2', '01', 4, 1.25, 4.0, 1, 1.25, :zeit, 2, 'Stufe 2');
INSERT INTO Messwerte (Auftragsnr, AuftragSuffix, Messwertnr, Regelparameter, Zuenderwiderstand, Zuendergebnis, Zuendverzoegerung, Zeit, Regelstufe, Pruefschritt_txt)
  VALUES ('B2', '02', 1, 9.0, 1.0, 1, 1.0, :zeit, 1, 'andere');
-- A level whose results are all missing.
INSERT INTO Messwerte (Auftragsnr, AuftragSuffix, Messwertnr, Regelparameter, Zuenderwiderstand, Regelstufe)
  VALUES ('C3', '02', 1, 0.5, 1.0, 3);
INSERT INTO Messwerte (Auftragsnr, AuftragSuffix, Messwertnr, Regelparameter, Zuenderwiderstand, Regelstufe)
  VALUES ('C3', '02', 2, 0.5, 2.0, 3);
-- Zuendungen
select * from messwerte
where
  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix
and zuendergebnis > 0
order by messwertnr;
-- KeineZuendung
select * from messwerte
where
  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix
and zuendergebnis <1
order by messwertnr;
-- MWSortiert
select * from messwerte
where
  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix
order by Regelparameter;
-- Bewertung
SELECT  
  M.Regelparameter, 
  SUM(M.Zuendergebnis) AS NX, 
  COUNT(M.Messwertnr) - SUM(M.Zuendergebnis) AS N0,
  COUNT(M.Messwertnr) as Anzahl, 
  AVG(M.Zuenderwiderstand) as Xq_Widerstand, 
  AVG(M.Zuendverzoegerung) as Xq_Verzoegerung, 
  Min(M.Zuenderwiderstand) as Min_Widerstand, 
  Min(M.Zuendverzoegerung) as Min_Verzoegerung, 
  Max(M.Zuenderwiderstand) as Max_Widerstand, 
  Max(M.Zuendverzoegerung) as Max_Verzoegerung
FROM  Messwerte M
WHERE  
  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix
GROUP BY  M.Regelparameter
ORDER BY  M.Regelparameter
;
-- Regelstufen
SELECT  
  M.Regelstufe,
  SUM(M.Zuendergebnis) AS NX, 
  COUNT(M.Messwertnr) - SUM(M.Zuendergebnis) AS N0,
  COUNT(M.Messwertnr) as Anzahl,
  AVG(M.Regelparameter) AS Regelparameter
FROM  Messwerte M
WHERE  
  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix
GROUP BY  M.Regelstufe
ORDER BY  M.Regelstufe
;
