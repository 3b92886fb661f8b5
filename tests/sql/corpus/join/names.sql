-- Columns of the same name are made unique: ID, ID_1, and for a third
-- table joined to that join ID_12.
CREATE TABLE a (ID INTEGER, x INTEGER);
CREATE TABLE b (ID INTEGER, y INTEGER);
CREATE TABLE c (ID INTEGER, z INTEGER);
INSERT INTO a VALUES (1, 10);
INSERT INTO b VALUES (1, 20);
INSERT INTO c VALUES (1, 30);
SELECT * FROM a JOIN b ON a.ID = b.ID;
SELECT * FROM a JOIN b ON a.ID = b.ID JOIN c ON c.ID = b.ID;
SELECT * FROM a NATURAL JOIN b;
SELECT c.ID, x FROM a, b, c WHERE a.ID = b.ID AND c.ID = a.ID;
