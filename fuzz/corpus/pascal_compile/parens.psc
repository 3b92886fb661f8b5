begin print(((((1)))) end.
