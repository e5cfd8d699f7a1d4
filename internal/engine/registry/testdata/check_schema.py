# Checks the edit ops' schema with a reference validator: the schema must be
# well formed for draft 2020-12, and for each call it prints its index, how
# many oneOf branches it fits and whether the whole schema takes it.
#
#   check_schema.py <folder holding schema.json and calls.json>
import json
import sys

from jsonschema import Draft202012Validator

folder = sys.argv[1]
with open(folder + "/schema.json") as f:
    schema = json.load(f)
with open(folder + "/calls.json") as f:
    calls = json.load(f)

Draft202012Validator.check_schema(schema)
branches = [Draft202012Validator(b) for b in schema["oneOf"]]
whole = Draft202012Validator(schema)
for i, call in enumerate(calls):
    fits = sum(1 for b in branches if b.is_valid(call))
    print(i, fits, whole.is_valid(call))
