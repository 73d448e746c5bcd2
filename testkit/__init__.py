"""Tools of the tests and the benchmarks, apart from the platform they run against.

`reference` holds the plain Python twins that the compiled readers are held to; `samples` holds the builders of
sample files.
"""
