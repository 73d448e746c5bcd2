// The support library: how a module body, its classes and their compiled
// functions are written. Module code includes this header only.
#pragma once

#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include "support/function.hpp"
#include "support/errors.hpp"
#include "support/module.hpp"
#include "support/class_statement.hpp"
#include "support/python.hpp"
