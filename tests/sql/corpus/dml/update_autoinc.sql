-- Moving every record id up works; setting an id to one that exists (its
-- own included) fails on the first row and reports -1.
CREATE TABLE t (id AUTOINC, a INTEGER);
INSERT INTO t (a) VALUES (1);
INSERT INTO t (a) VALUES (2);
INSERT INTO t (a) VALUES (3);
UPDATE t SET id = id + 1000;
SELECT * FROM t;
UPDATE t SET id = id;
