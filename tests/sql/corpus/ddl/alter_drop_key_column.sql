-- Dropping a key column removes the key.
CREATE TABLE t (a INTEGER, b STRING(10), PRIMARY KEY (a));
INSERT INTO t VALUES (1, 'x');
ALTER TABLE t DROP (a);
INSERT INTO t VALUES ('x');
SELECT * FROM t;
