-- Paired columns take the left column's name and type and the larger size;
-- a column of another type compares through the common type.
CREATE TABLE n (i INTEGER, s STRING(3));
CREATE TABLE m (f FLOAT, s STRING(12));
INSERT INTO n VALUES (2, 'abc');
INSERT INTO n VALUES (5, 'xyz');
INSERT INTO m VALUES (2.0, 'abcdefghijkl');
INSERT INTO m VALUES (4.0, 'xyz');
SELECT i, s FROM n UNION ALL SELECT f, s FROM m;
SELECT i FROM n INTERSECT SELECT f FROM m;
SELECT s FROM n EXCEPT SELECT s FROM m;
-- The record-id column takes part like any other, as an integer.
CREATE TABLE x (id AUTOINC, v INTEGER);
INSERT INTO x (v) VALUES (10);
INSERT INTO x (v) VALUES (20);
INSERT INTO x (v) VALUES (30);
SELECT * FROM x UNION ALL SELECT * FROM x WHERE v > 10;
SELECT id FROM x WHERE id > 1 INTERSECT SELECT v / 10 FROM x;
SELECT TOP 2 * FROM x ORDER BY v DESC EXCEPT SELECT v, v / 10 FROM x WHERE v = 20;
