-- Pairing by name: CORRESPONDING pairs each left column with the right
-- column of its name (aliases count, case does not); CORRESPONDING BY
-- pairs the listed names only, a name missing on a side is skipped.
CREATE TABLE p (id INTEGER, name STRING(10), score FLOAT);
CREATE TABLE q (Name STRING(20), id INTEGER, extra INTEGER);
INSERT INTO p VALUES (1, 'ann', 1.5);
INSERT INTO p VALUES (2, 'bob', 2.5);
INSERT INTO q VALUES ('bob', 2, 7);
INSERT INTO q VALUES ('cid', 3, 8);
SELECT id, name, score FROM p UNION CORRESPONDING SELECT Name, id, extra FROM q;
SELECT id AS k, name FROM p UNION ALL CORRESPONDING SELECT extra AS K, name FROM q;
SELECT * FROM p INTERSECT CORRESPONDING BY (name, id) SELECT * FROM q;
SELECT * FROM p EXCEPT CORRESPONDING BY (missing, name) SELECT * FROM q;
