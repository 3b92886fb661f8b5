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
