"""Reads the record of what made a vector mask back with an independent reader and prints it,
one line each: "command: ..." and the design's figures.

usage: read_record.py FILE
SVG: the <metadata id="design"> element's lines (Python's XML parser). PDF: the document
information's Creator (the command) and Subject (figures one "; " apart) as poppler's pdfinfo
prints them. DXF: the 999 comments (ezdxf) and GDSII: the TEXT elements (gdspy), a line that
begins with "+" continuing the one before.
"""
import subprocess
import sys
import warnings
import xml.etree.ElementTree as ElementTree

warnings.filterwarnings("ignore")

path = sys.argv[1]
ending = path.lower().rsplit(".", 1)[-1]
lines = []


def joined(pieces):
    result = []
    for piece in pieces:
        if piece.startswith("+") and result:
            result[-1] += piece[1:]
        else:
            result.append(piece)
    return result


if ending == "svg":
    root = ElementTree.parse(path).getroot()
    for element in root.iter("{http://www.w3.org/2000/svg}metadata"):
        if element.get("id") == "design":
            lines = [line for line in (element.text or "").split("\n") if line]
elif ending == "pdf":
    info = subprocess.run(["pdfinfo", "-enc", "UTF-8", path], capture_output=True, check=True).stdout.decode("utf-8")
    fields = {}
    for line in info.split("\n"):
        name, _, value = line.partition(":")
        fields[name] = value.strip()
    lines = ["command: " + fields["Creator"]] + fields.get("Subject", "").split("; ")
elif ending == "dxf":
    import ezdxf.comments  # noqa: E402

    comments = [tag.value for tag in ezdxf.comments.from_file(path)]
    # The two comments on the drawing itself come first.
    lines = joined(comments[2:])
    import ezdxf  # noqa: E402

    ezdxf.readfile(path)  # the drawing still reads
elif ending == "gds":
    import gdspy  # noqa: E402

    lib = gdspy.GdsLibrary()
    lib.read_gds(path, units="import")
    lines = joined(label.text for label in lib.top_level()[0].labels)
else:
    sys.exit(f"{path}: not a vector mask")
for line in lines:
    print(line)
