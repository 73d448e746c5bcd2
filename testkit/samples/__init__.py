"""Builders of sample documents (result files, geometry descriptions) shared by the tests and the benchmarks."""
