"""Plain Python readers of the programs' output files: the yardstick the tests and benchmarks hold the compiled readers to."""
