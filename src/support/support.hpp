// The support library's one header, the only one module code includes.
//
// How a module body, its classes and their functions are written;
// support/README.md is its vocabulary on one page.
#pragma once

#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include "support/function.hpp"
#include "support/errors.hpp"
#include "support/module.hpp"
#include "support/class_statement.hpp"
#include "support/python.hpp"
#include "support/own.hpp"
#include "support/property.hpp"
#include "support/dict_tag.hpp"
#include "support/text.hpp"
