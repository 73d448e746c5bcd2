"""The output table reader's rules written plainly over xml.etree.ElementTree.iterparse: the other side of the
fuzz test and of benchmarks/framix_output_benchmark.py.

Tables are looked at as their end tags come (end events only), and every table that is not the one asked for is
emptied with `clear()` as soon as it has ended, so memory stays that of one table. Tables nested in the one
returned stay whole, though: should the returned table hold one that was emptied, the stream is read again with
start events as well, where only tables of the asked name are kept whole until they end and every other element
is dropped from the tree as soon as it ends.
"""
import xml.etree.ElementTree as ET

from tessam.errors import FramixParsingError

NS = {"framix": "urn:framix:xml"}


def local(tag):
    return tag.rpartition("}")[2]


def find_table(file, table_name, parent=None):
    start = file.tell()
    parent_given = bool(parent)
    parent_found = False
    emptied = set()  # the tables emptied so far: the returned one must hold none of them
    for _, element in ET.iterparse(file, events=("end",)):
        tag = element.tag
        if tag != "table" and tag[-6:] != "}table":
            continue
        name = element.get("name")
        if parent_given and name == parent:
            parent_found = True
        elif name == table_name and (not parent_given or parent_found):
            if emptied and any(inner in emptied for inner in element.iter() if inner is not element):
                file.seek(start)
                return find_table_keeping_nested(file, table_name, parent)
            return element
        element.clear()
        emptied.add(element)
    if parent_given:
        raise FramixParsingError(f"Cannot find table '{table_name}' in output XML for parent '{parent}'")
    raise FramixParsingError(f"Cannot find table '{table_name}' in output XML")


def find_table_keeping_nested(file, table_name, parent=None):
    """The search with start events too, for a table that holds tables: each candidate kept whole, nested tables
    included, until it ends."""
    parent_given = bool(parent)
    parent_found = False
    open_elements = []
    open_tables = []  # (named as the parent, a candidate) for each open table
    candidates = 0
    for event, element in ET.iterparse(file, events=("start", "end")):
        if event == "start":
            open_elements.append(element)
            if local(element.tag) == "table":
                name = element.get("name")
                is_parent = parent_given and name == parent
                candidate = not is_parent and name == table_name
                open_tables.append((is_parent, candidate))
                candidates += candidate
            continue
        open_elements.pop()
        if local(element.tag) == "table":
            is_parent, candidate = open_tables.pop()
            parent_found = parent_found or is_parent
            if candidate:
                if not parent_given or parent_found:
                    return element
                candidates -= 1
        if not candidates and open_elements:
            del open_elements[-1][-1]  # the element that ended is its parent's last child
    if parent_given:
        raise FramixParsingError(f"Cannot find table '{table_name}' in output XML for parent '{parent}'")
    raise FramixParsingError(f"Cannot find table '{table_name}' in output XML")


def result_element_to_dict(element, table_name=None):
    header = element.find("framix:h", NS)
    if header is None:
        raise FramixParsingError("No result headers were found in the provided XML table.")
    titles = {local(cell.tag).replace("h", "p"): cell.get("t") for cell in header}
    columns = {cell.get("t"): [] for cell in header}
    column_of = {key: columns[title] for key, title in titles.items()}
    keys = {}  # each cell tag's local name, found once
    for row in element.iterfind("framix:row", NS):
        values = dict.fromkeys(titles)
        for cell in row:
            tag = cell.tag
            key = keys.get(tag)
            if key is None:
                key = keys[tag] = local(tag)
            values[key] = cell.get("v")
        if len(values) != len(titles):  # a cell of a key that no header has
            key = next(key for key in values if key not in titles)
            place = "the provided XML table" if table_name is None else f"XML table '{table_name}'"
            raise FramixParsingError(f"Row cell '{key}' has no matching header in {place}.")
        for key, value in values.items():
            column_of[key].append(value)
    return columns


def get_result(file, table_name, parent=None, find=None):
    """`find`: the table finder, this module's unless another parser's with the same rules is given."""
    position = file.tell()
    try:
        file.seek(0)
        obj = (find or find_table)(file, table_name, parent).find("framix:obj", NS)
        if obj is None or not len(obj):
            raise FramixParsingError(f"No results were found in XML table '{table_name}'.")
        result = {}
        for block in obj:
            result[block.get("h", local(block.tag))] = result_element_to_dict(block, table_name)
    except BaseException:
        file.seek(position)
        raise
    file.seek(position)
    return result
