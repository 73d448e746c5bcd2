"""What a worker of the queue "strukel" answers for the portal frame of the instruction-list tests.

The worker performs the job's instruction list in the structural program and answers with the results the job's
"Results" member asked for, per request kind, plus the program's model file and result file as base64 text under
"ModelFile" and "ResultFile". The recorded answer below is that of the frame built by ``tests/external/strukel``:
two columns and a girder, the column feet supported, displacements of the girder's ends and support forces asked
for every load case.
"""

MODEL_FILE = b"STRUKEL-MODEL\x00frame: 4 nodes, 3 members\n"
RESULT_FILE = b"STRUKEL-RESULTS\x00load cases: 2\n"

RESULTS = {
    "Displacements": {
        "NodalDisplacementByLoadCaseId": [
            {"NodeId": 2, "LoadCaseId": 1, "Ux": 0.0012, "Uy": 0.0, "Uz": -0.0041},
            {"NodeId": 3, "LoadCaseId": 1, "Ux": 0.0012, "Uy": 0.0, "Uz": -0.0041},
            {"NodeId": 2, "LoadCaseId": 2, "Ux": 0.0004, "Uy": 0.0, "Uz": -0.0015},
            {"NodeId": 3, "LoadCaseId": 2, "Ux": 0.0004, "Uy": 0.0, "Uz": -0.0015},
        ],
    },
    "Forces": {
        "NodalSupportForceByLoadCaseId": [
            {"NodalSupportId": 1, "LoadCaseId": 1, "Fx": 3.2, "Fy": 0.0, "Fz": 61.5},
            {"NodalSupportId": 2, "LoadCaseId": 1, "Fx": -3.2, "Fy": 0.0, "Fz": 61.5},
        ],
    },
    "Sections": {},
}


def answer_frame(workers, **keywords):
    """Registers the frame's answer for the next job of the queue "strukel"."""
    return workers.answer("strukel", RESULTS, files={"ModelFile": MODEL_FILE, "ResultFile": RESULT_FILE},
                          **keywords)
