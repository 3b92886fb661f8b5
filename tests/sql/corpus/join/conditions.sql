-- Conditions around joins. ON and WHERE conditions on one table both
-- apply. On an outer join a WHERE equality filters the joined rows (the
-- unmatched rows of a, whose b columns are null, go), and the rest of ON
-- decides which pairs match, so unmatched rows stay.
CREATE TABLE a (k INTEGER, y INTEGER, f INTEGER);
CREATE TABLE b (k INTEGER, y INTEGER, f INTEGER);
INSERT INTO a VALUES (1, 10, 1);
INSERT INTO a VALUES (2, 20, 0);
INSERT INTO a VALUES (3, 30, 1);
INSERT INTO a VALUES (5, 50, 1);
INSERT INTO b VALUES (1, 10, 1);
INSERT INTO b VALUES (2, 21, 1);
INSERT INTO b VALUES (3, 30, 0);
INSERT INTO b VALUES (4, 40, 1);
SELECT a.k, b.k FROM a JOIN b ON a.k = b.k AND a.f = 1 WHERE a.y > 15;
SELECT a.k, b.k FROM a LEFT JOIN b ON a.k = b.k WHERE a.y = b.y;
SELECT a.k, b.k FROM a LEFT JOIN b ON a.k = b.k AND b.f = 1;
SELECT a.k, b.k FROM a LEFT JOIN b ON a.k = b.k AND a.f = 1;
SELECT a.k, b.k FROM a RIGHT JOIN b ON a.k = b.k AND a.f = 1;
SELECT a.k, b.k FROM a FULL JOIN b ON a.k = b.k AND a.y < b.y;
SELECT a.k, b.k FROM a FULL JOIN b ON a.k = b.k AND a.f = b.f;
SELECT a.k, b.k FROM a LEFT JOIN b ON a.k = b.k AND b.f = 1 WHERE b.k IS NULL;
