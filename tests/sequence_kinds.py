"""Lists and tuples of an app's own kind, for the model documents that must write them as json does."""

ITERATED = []


class Backwards(list):
    """A list of an app's kind that iterates from its end, counting its iterations."""

    def __iter__(self):
        ITERATED.append(type(self).__name__)
        return reversed(list(super().__iter__()))


class BackwardsPair(tuple):
    def __iter__(self):
        ITERATED.append(type(self).__name__)
        return reversed(tuple(super().__iter__()))


class Refusing(list):
    def __iter__(self):
        ITERATED.append(type(self).__name__)
        raise LookupError("not today")
