-- ADD keeps the rows, MODIFY widens and requires, DROP of an unknown
-- column changes nothing; the required column then refuses a null.
CREATE TABLE t (a INTEGER NOT NULL, b STRING(20));
INSERT INTO t VALUES (1, 'x');
INSERT INTO t VALUES (2, 'y');
ALTER TABLE t ADD (d FLOAT);
SELECT * FROM t;
ALTER TABLE t MODIFY (b STRING(40) NOT NULL);
ALTER TABLE t DROP (nosuch);
SELECT * FROM t;
INSERT INTO t (a) VALUES (3);
