-- The last column cannot be dropped.
CREATE TABLE t (a INTEGER, b INTEGER);
ALTER TABLE t DROP (b);
ALTER TABLE t DROP (a);
