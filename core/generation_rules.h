#pragma once

// The rules the window relies on: what a password is made of, and how the
// length field is brought into range.
#include "character_classes.h"
#include "length_rule.h"
#include "number_text.h"
#include "password_composition.h"
#include "random_source.h"
