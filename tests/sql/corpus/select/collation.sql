-- Strings in the collation's order, not by byte: ORDER BY, <, MIN and MAX,
-- UPPER and LOWER over umlauts.
CREATE TABLE n (s VARCHAR(20));
INSERT INTO n VALUES ('Beta');
INSERT INTO n VALUES ('alpha');
INSERT INTO n VALUES ('beta');
INSERT INTO n VALUES ('zeta');
INSERT INTO n VALUES ('Äpfel');
SELECT s FROM n ORDER BY s;
SELECT s FROM n WHERE s < 'b' ORDER BY s;
SELECT MIN(s) AS lo, MAX(s) AS hi FROM n;
SELECT UPPER('Müller') AS u, LOWER('ÄÖÜ') AS l FROM n WHERE s = 'zeta';
