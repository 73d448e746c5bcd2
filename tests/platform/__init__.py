"""Local stand-in of the hosted platform for the test suite."""

from .server import Platform, Reply, Request, Route

__all__ = ["Platform", "Reply", "Request", "Route"]
