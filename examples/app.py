"""A small app of the kind that runs on the platform, using the SDK's core services.

Run it with `python examples/app.py` after installing the package.
"""
import io
import zipfile

from tessam.core import Color, File
from tessam.errors import UserError
from tessam.geometry import GeoPoint, GeoPolygon


def site_outline():
    """The outline of a building site, as an app's geographic input would give it."""
    return GeoPolygon(GeoPoint(52.0116, 4.3571), GeoPoint(52.0120, 4.3590), GeoPoint(52.0105, 4.3597))


def report(outline):
    """A download of two files in one ZIP archive, written in memory."""
    archive = File()
    with zipfile.ZipFile(archive.source, "w") as zf:
        zf.writestr("outline.csv", "\n".join(f"{p.lat},{p.lon}" for p in outline.points))
        zf.writestr("style.txt", f"fill={Color(0, 120, 200).hex}\nline={Color.black().hex}\n")
    return archive


def main():
    outline = site_outline()
    if len(outline.points) < 3:
        raise UserError("A site needs at least three corners.")
    archive = report(outline)
    with zipfile.ZipFile(io.BytesIO(archive.getvalue_binary())) as zf:
        for name in zf.namelist():
            print(f"--- {name}")
            print(zf.read(name).decode())


if __name__ == "__main__":
    main()
