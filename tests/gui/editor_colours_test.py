#!/usr/bin/env python3
"""The text editor's colouring checked headless: the picture of the window,
saved when the program closes it (ORV_GUI_SNAPSHOT), shows each word in the
colour of the list that wins, and plain text in the text colour.

    editor_colours_test.py ORV
"""
import os
import sys
import tempfile

import drawing_test as pictures

RED, BLUE, GREEN, BLACK = pictures.RED, pictures.BLUE, pictures.GREEN, pictures.BLACK
EDITOR = ('textedit 0,0 to 199,149, "e", 0, "w"\ntextedit set "e", "fontsize", 20\n'
          'textedit colour "e", "color1", 255, 0, 0\ntextedit colour "e", "color2", 0, 0, 255\n'
          'textedit colour "e", "color3", 0, 255, 0\n')
# The first line of text lies within y 0..28; at 20 pixels "print " spans
# x 0..70, "goto " 70..130 and "x" 130..150.
FIRST, SECOND, THIRD = (0, 0, 66, 28), (72, 0, 126, 28), (132, 0, 152, 28)
CASES = [
    ("a word in lists 1 and 2 takes list 2's colour; list 1 colours the rest",
     EDITOR + 'textedit colour "e", "color1", "print"\ntextedit colour "e", "color2", "print"\n'
     'textedit colour "e", "color1", "goto"\ntextedit add "e", "print goto x"\n',
     [("some", *FIRST, BLUE), ("none", *FIRST, RED), ("some", *SECOND, RED), ("none", *THIRD, RED),
      ("none", *THIRD, BLUE), ("some", *THIRD, BLACK)]),
    ("list 3 comes before list 1; words are matched case-blind unless told",
     EDITOR + 'textedit colour "e", "color1", "goto"\ntextedit colour "e", "color3", "goto"\n'
     'textedit colour "e", "color1", "print"\ntextedit add "e", "PRINT GOTO x"\n',
     [("some", *FIRST, RED), ("some", *SECOND, GREEN), ("none", *SECOND, RED)]),
    ("a word inside a longer one is not coloured",
     EDITOR + 'textedit colour "e", "color1", "print"\ntextedit add "e", "reprint x"\n',
     [("none", 0, 0, 150, 28, RED)]),
]


def main():
    pictures.orv = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        for index, (name, body, checks) in enumerate(CASES):
            pictures.picture_case(index, name, body, checks, "", work)
    for failure in pictures.failures:
        print("FAIL:", failure)
    print("editor_colours_test: %s" % ("ok" if not pictures.failures else "%d failures" % len(pictures.failures)))
    return 1 if pictures.failures else 0


if __name__ == "__main__":
    sys.exit(main())
