-- One column of each kind; the first row holds a value in each, the second none.
CREATE TABLE kinds (s STRING(10), w WIDESTRING(8), si SMALLINT, i INTEGER, wd WORD, b LOGICAL, f FLOAT,
  c CURRENCY, d DATE, t TIME, dt DATETIME, li LARGEINT, m MEMO, bl BLOB);
INSERT INTO kinds VALUES ('a	b\cä', 'wö', -5, 2147483647, 65535, TRUE, 0.1, 2.5, :d, :t, :dt, :li, :m, :bl);
INSERT INTO kinds (s) VALUES ('');
SELECT * FROM kinds;
