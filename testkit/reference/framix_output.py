"""The output table reader's rules written plainly over xml.etree.ElementTree.iterparse: the other side of the
fuzz test and of benchmarks/framix_output_benchmark.py.

Tables are looked at as their end tags come; only tables of the asked name are kept whole until they end, and
every other element is dropped from the tree as soon as it ends, so memory stays that of one table.
"""
import xml.etree.ElementTree as ET

from tessam.errors import FramixParsingError

NS = {"framix": "urn:framix:xml"}


def local(tag):
    return tag.rpartition("}")[2]


def find_table(file, table_name, parent=None):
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
    for row in element.findall("framix:row", NS):
        values = dict.fromkeys(titles)
        for cell in row:
            values[local(cell.tag)] = cell.get("v")
        for key, value in values.items():
            if key not in titles:
                place = "the provided XML table" if table_name is None else f"XML table '{table_name}'"
                raise FramixParsingError(f"Row cell '{key}' has no matching header in {place}.")
            columns[titles[key]].append(value)
    return columns


def get_result(file, table_name, parent=None):
    position = file.tell()
    try:
        file.seek(0)
        obj = find_table(file, table_name, parent).find("framix:obj", NS)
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
