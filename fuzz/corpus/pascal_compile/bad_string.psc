begin print('open) end.
