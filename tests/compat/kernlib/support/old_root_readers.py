#!/usr/bin/python3
"""Reads XML documents as strict readers do, expat and libxml2 (through lxml), and prints each value
that reads as a given root or a path below it: attribute values (defaults included), runs of
character data (read across comments and processing instructions), the whole text of each element,
the data of stylesheet instructions and the system identifiers of the document type; as a path or a
local file URL (joined to an xml:base where lxml gives one), with white space around it or not, read
as the system resolves it ("//", "/./" and "/../" read).

Usage: old_root_readers.py ROOT FILE...
Prints "FILE<TAB>READER<TAB>VALUE" for each such value, "FILE<TAB>READER<TAB>error: WHY" where a
reader refuses the document. Exits 0.
"""
import posixpath
import re
import sys
import urllib.parse
import xml.parsers.expat

from lxml import etree


def reads_as_root(value, root):
    text = value.strip(" \t\r\n")
    candidates = [text]
    if text[:5].lower() == "file:":
        url = urllib.parse.urlsplit(text)
        if url.netloc.lower() in ("", "localhost"):
            path = urllib.parse.unquote(url.path)
            # A reader that takes the decoded path as a C string reads it up to an encoded NUL.
            candidates.extend([path, path.split("\0")[0]])
    for candidate in candidates:
        if not candidate.startswith("/"):
            continue
        # As the system resolves it: a ".." that leads out of the root leads out of it.
        cleaned = "/" + posixpath.normpath(candidate).lstrip("/")
        if cleaned == root or cleaned.startswith(root + "/"):
            return True
    return False


PSEUDO_ATTRIBUTE = re.compile(r"""([A-Za-z_:][-\w.:]*)\s*=\s*(["'])(.*?)\2""", re.S)
CHARACTER_REFERENCE = re.compile(r"&#(x[0-9A-Fa-f]+|[0-9]+);")
PREDEFINED = {"lt": "<", "gt": ">", "amp": "&", "quot": '"', "apos": "'"}


def stylesheet_values(target, data):
    if target != "xml-stylesheet":
        return []
    values = []
    for _, _, value in PSEUDO_ATTRIBUTE.findall(data or ""):
        value = CHARACTER_REFERENCE.sub(
            lambda m: chr(int(m.group(1)[1:], 16) if m.group(1)[0] == "x" else int(m.group(1))), value)
        for name, character in PREDEFINED.items():
            value = value.replace("&" + name + ";", character)
        values.append(value)
    return values


def expat_values(data):
    values = []
    stack = []  # per open element: [run, whole text]
    parser = xml.parsers.expat.ParserCreate()

    def start(name, attributes):
        if stack:
            values.append(stack[-1][0])
            stack[-1][0] = ""
        values.extend(attributes.values())
        stack.append(["", ""])

    def end(name):
        run, whole = stack.pop()
        values.extend([run, whole])
        if stack:
            stack[-1][0] = ""

    def characters(text):
        stack[-1][0] += text
        for element in stack:
            element[1] += text

    def doctype(name, system_id, public_id, internal):
        values.append(system_id or "")

    def entity(name, parameter, value, base, system_id, public_id, notation):
        values.append(system_id or "")

    def notation(name, base, system_id, public_id):
        values.append(system_id or "")

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = characters
    parser.ProcessingInstructionHandler = lambda target, data: values.extend(stylesheet_values(target, data))
    parser.StartDoctypeDeclHandler = doctype
    parser.EntityDeclHandler = entity
    parser.NotationDeclHandler = notation
    parser.Parse(data, True)
    return values


def lxml_values(data):
    # A reference to an entity declared only where the document type keeps a part elsewhere is
    # refused where entities are resolved: such a document is read with them kept as references.
    try:
        root = etree.fromstring(data, etree.XMLParser(resolve_entities=True, load_dtd=False, no_network=True))
    except etree.XMLSyntaxError:
        root = etree.fromstring(data, etree.XMLParser(resolve_entities=False, load_dtd=False, no_network=True))
    tree = root.getroottree()
    values = [tree.docinfo.system_url or ""]
    dtd = tree.docinfo.internalDTD
    if dtd is not None:
        values.extend(entity.system_url or "" for entity in dtd.iterentities())
    nodes = list(root.itersiblings(preceding=True)) + list(root.iter()) + list(root.itersiblings())
    for node in nodes:
        if isinstance(node, etree._ProcessingInstruction):
            values.extend(stylesheet_values(node.target, node.text))
        if not isinstance(node.tag, str):
            continue
        read = list(node.attrib.values()) + [node.xpath("string()")]
        run = node.text or ""
        for child in node:
            if isinstance(child.tag, str):
                read.append(run)
                run = ""
            run += child.tail or ""
        read.append(run)
        values.extend(read)
        # Under an xml:base a relative reference is read joined to it.
        if node.base:
            values.extend(urllib.parse.urljoin(node.base, value.strip(" \t\r\n")) for value in read
                          if value.strip(" \t\r\n") and not re.match(r"[A-Za-z][-+.A-Za-z0-9]*:", value.strip()))
    return values


def main():
    root = sys.argv[1].rstrip("/")
    for path in sys.argv[2:]:
        with open(path, "rb") as file:
            data = file.read()
        for reader, read in (("expat", expat_values), ("lxml", lxml_values)):
            try:
                values = read(data)
            except Exception as error:  # a reader that refuses the document says why
                print(f"{path}\t{reader}\terror: {error}")
                continue
            for value in values:
                if reads_as_root(value, root):
                    print(f"{path}\t{reader}\t{value!r}")


if __name__ == "__main__":
    main()
