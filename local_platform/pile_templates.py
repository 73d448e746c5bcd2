"""The template-filling service of the pile program on the local platform: "fillpiloratemplate/v2/jobs/".

The service gets the download URL of a model document in temporary storage and an upload location; it reads the
document, and stores the input file it makes of it at the upload location, then answers. The input file here is a
recorded one: a fixed header followed by one line per profile, pile type and pile of the document, so a test can
tell that the file it downloads was made from the model it sent.
"""

from .storage import FillingService, Storage

PATH = "fillpiloratemplate/v2/jobs/"


def recorded_input_file(document) -> bytes:
    lines = ["[PILORA INPUT FILE]", f"model_type={document['model_type']}",
             f"title_1={document['metadata']['title_1']}"]
    lines += [f"profile={profile['name']}" for profile in document["profiles"]]
    lines += [f"pile_type={pile_type['name']}" for pile_type in document["pile_types"]]
    lines += [f"pile={pile['name']}" for pile in document["piles"]]
    return ("\r\n".join(lines) + "\r\n").encode()


class PileTemplates(FillingService):
    """Answers the service and keeps each request and the document it read."""

    PATH, DOWNLOAD, UPLOAD, UPLOAD_DATA = PATH, "input_url", "upload_url", "upload_data"
    ROUTES = (("POST", PATH),)
    FILE_NAME, FAILURE_STATUS = "input.foi", 500

    def __init__(self, platform, storage: Storage | None = None):
        super().__init__(platform, storage)
        self.documents = self.read  # the raw model documents read from temporary storage

    def made(self, content) -> bytes:
        return recorded_input_file(content)
