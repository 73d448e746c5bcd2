"""Params as the platform hands them to a controller.

The platform keeps an entity's params as stored JSON, beside the element types of the app's form. Before it calls
the controller it turns the stored values of the date, entity, file and geographic fields back into objects:

    types = param_types(MyForm()._generate_entity_type())
    params = parametrization._deserialize_params(types, stored)   # a file's source id becomes a FileResource

Without the types (None) nothing is converted: a file stays its source id.
"""

__all__ = ["param_types"]


def param_types(description, types=None):
    """The element types of a form's params by dotted name, as the platform derives them from the editor's
    description: {"type": ...}, with "sub_types" of the row fields for a dynamic array or a table."""
    types = {} if types is None else types
    for element in description:
        if "content" in element:
            param_types(element["content"], types)
        elif element.get("type") in ("DynamicArray", "table"):
            rows = element.get("arrayItems") or element.get("column_fields")
            types[element["name"]] = {"type": element["type"],
                                      "sub_types": {row["name"]: {"type": row["type"]} for row in rows}}
        elif element.get("name"):
            types[element["name"]] = {"type": element["type"]}
    return types
