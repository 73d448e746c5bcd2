"""Documents nested deeper than any recursion limit, and elements compared without a recursion of the test's own."""


def nested(depth, tag="a", inner=""):
    """`depth` elements of `tag`, each inside the one before, `inner` in the innermost; each level's text and tail
    name its level, so that a level lost or moved shows."""
    opening = "".join(f"<{tag}>{level}" for level in range(depth))
    closing = "".join(f"</{tag}>{level}" for level in reversed(range(depth - 1)))
    return opening + inner + closing + f"</{tag}>"


def shape(element):
    """Everything an element and its descendants hold, in document order: ElementTree's own iter() walks them."""
    return [(e.tag, list(e.attrib.items()), e.text, e.tail, len(e)) for e in element.iter()]
