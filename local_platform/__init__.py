"""Local stand-in of the hosted platform: its REST interface, services and workers, on 127.0.0.1.

The tests, the example app and the benchmarks all run against it. ``STAND_INS`` are the parts an app adds to a
``Platform`` for what it uses; a request on a part's route that the platform lacks is answered 404 with its name.
"""

from .server import MissingStandIn, Platform, Reply, Request, Route, StandIn
from .cpt_services import CPTServices
from .entities import Entities
from .files import Files
from .frame_templates import FrameTemplates
from .pile_templates import PileTemplates
from .section_templates import SectionTemplates
from .settlement_templates import SettlementTemplates
from .storage import Storage
from .word_templates import WordTemplates
from .workers import Workers

STAND_INS = (Storage, Files, Entities, CPTServices, Workers, PileTemplates, SettlementTemplates, FrameTemplates,
             SectionTemplates, WordTemplates)

__all__ = ["MissingStandIn", "Platform", "Reply", "Request", "Route", "StandIn", "STAND_INS", "Storage", "Files",
           "Entities", "CPTServices", "Workers", "PileTemplates", "SettlementTemplates", "FrameTemplates",
           "SectionTemplates", "WordTemplates"]
