"""Local stand-in of the hosted platform: its REST interface, services and workers, on 127.0.0.1.

The tests, the example app and the benchmarks all run against it.
"""

from .server import Platform, Reply, Request, Route

__all__ = ["Platform", "Reply", "Request", "Route"]
