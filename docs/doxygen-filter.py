#!/usr/bin/env python3
"""Shows the headers to Doxygen with their plain // comments as documentation.

The headers write their contracts in ordinary // comments, for people who read
the header itself. Doxygen reads only its own comment forms, so this filter
rewrites them on the way in, without touching the files:
  - the comment at the top of a header, right below its #pragma once,
    becomes the description of the class its first line names, or else the
    file's;
  - a comment on lines of its own documents the declaration below it;
  - a comment after a declaration on the same line documents that declaration.
Line numbers stay as they are, so Doxygen's warnings point at the real lines.
"""
import re
import sys

OWN_LINE = re.compile(r"^(\s*)//(?!/)(.*)$")
TRAILING = re.compile(r"^(.*?[;,{}]\s*)//(?![/<])(.*)$")


CLASS = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?[:{]", re.M)
NAMESPACE = re.compile(r"^namespace\s+([\w:]+)\s*\{", re.M)


def head_subject(lines):
    """The command that the comment at the top of the header documents.

    The first line of that comment names what the header holds; when it names
    a class the header declares, the comment becomes that class's description,
    which is where a reader of the reference looks for it; otherwise it is the
    file's."""
    text = "".join(lines)
    head = []
    for line in lines[1:]:
        if not line.strip().startswith("//"):
            break
        head.append(line)
    if not head:
        return "@file"
    namespace = NAMESPACE.search(text)
    first = re.findall(r"\w+", head[0])
    for name in CLASS.findall(text):
        if name in first:
            return f"@class {namespace.group(1)}::{name}" if namespace else f"@class {name}"
    return "@file"


def filter_header(lines):
    out = []
    head_started = False
    for line in lines:
        stripped = line.strip()
        if stripped == "#pragma once" and not head_started:
            # Doxygen needs no include guard; the line carries the command
            # that the head comment below continues.
            head_started = True
            out.append(f"/// {head_subject(lines)}\n")
            continue
        own = OWN_LINE.match(line)
        if own:
            out.append(f"{own.group(1)}///{own.group(2)}\n")
            continue
        trailing = TRAILING.match(line)
        if trailing and '"' not in trailing.group(1) and not trailing.group(2).strip().startswith("namespace"):
            out.append(f"{trailing.group(1)}///<{trailing.group(2)}\n")
            continue
        out.append(line)
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        sys.stdout.write("".join(filter_header(source.readlines())))


if __name__ == "__main__":
    main()
