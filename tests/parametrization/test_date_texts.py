"""Stored date texts read back exactly as strptime reads the two stored forms."""
import datetime
import random

import pytest

from tessam.parametrization import DateField


def by_strptime(text):
    for form in ("%Y-%m-%d", "%Y-%m-%dT%H:%M:%S"):
        try:
            return datetime.datetime.strptime(text, form).date()
        except ValueError:
            pass
    return None


def assert_reads_as_strptime(text):
    read = DateField._deserialize_param(text)
    assert read == by_strptime(text), repr(text)
    assert read is None or type(read) is datetime.date


@pytest.mark.parametrize("text", [
    # one or two digits for month and day, a day of a space and a digit, the first match taken
    "2024-03-05", "2024-3-5", "2024-03-5", "2024-3-05", "2024-12-1", "2024-01- 1", "2024-01-  1", "2024-1-111",
    "2024-1-32", "2024-13-01", "2024-00-10", "2024-10-00", "2024-111", "2024--1-1",
    # dates that do not exist; years of other than four digits, signs, surrounding space
    "2024-02-29", "2023-02-29", "1900-02-29", "2000-02-29", "2024-04-31", "0000-01-01", "0001-01-01", "9999-12-31",
    "10000-01-01", "999-01-01", "+2024-01-01", "-2024-01-01", " 2024-01-01", "2024-01-01 ", "2024 -01-01",
    "2024-01-01\n", "\t2024-01-01", "", "2024", "2024-01", "24-01-01",
    # the date and time form: lower-case t, hours, minutes and seconds of one digit, seconds 60 and 61
    "2024-01-01T00:00:00", "2024-01-01t12:30:59", "2024-01-01T24:00:00", "2024-01-01T23:59:60", "2024-01-01T23:59:61",
    "2024-01-01T1:2:3", "2024-01-01T01:02", "2024-01-01T01:02:03Z", "2024-01-01T01:02:03.5", "2024-02-30T00:00:00",
    "2024-1-1T1:1:1", "2024-01-01 01:02:03", "2024-01-01T01:60:00",
    # digits beyond ASCII, which strptime reads as digits
    "٢٠٢٤-01-01", "２０２４-01-01", "2024-01-1٢", "2024-01-01T0١:00:00", "2024-01-01é",
])
def test_stored_date_texts_read_as_strptime_reads_them(text):
    assert_reads_as_strptime(text)


def test_texts_near_a_stored_date_read_as_strptime_reads_them():
    random_ = random.Random(2024)
    alphabet = "0123456789-:Tt +"
    for _ in range(4000):
        text = list(random_.choice(["2024-03-05", "1999-12-31T23:59:59", "2000-2-29", "0001-1-1T0:0:0"]))
        for _ in range(random_.randint(1, 3)):
            where = random_.randrange(len(text) + 1)
            action = random_.randrange(3)
            if action == 0 and where < len(text):
                del text[where]
            elif action == 1:
                text.insert(where, random_.choice(alphabet))
            elif where < len(text):
                text[where] = random_.choice(alphabet)
        assert_reads_as_strptime("".join(text))


def test_values_other_than_text():
    assert DateField._deserialize_param(None) is None
    with pytest.raises(TypeError) as caught:
        DateField._deserialize_param(20240305)
    with pytest.raises(TypeError) as expected:
        datetime.datetime.strptime(20240305, "%Y-%m-%d")
    assert str(caught.value) == str(expected.value)
