# wrap: fills paragraphs of text to a width: finds the breaks with
# indexing and find, cuts the lines with slices and rstrip, centres them
# with a string function; counts the lines and their characters.
W = ["the", "quick", "brown", "fox", "jumps", "over", "lazy", "dogs",
     "while", "seven", "wizards", "quietly", "hum", "a", "strange", "tune"]

def centre(s, width):
    pad = (width - len(s)) // 2
    return " " * pad + s

def main():
    width = 50
    lines = chars = chk = 0
    for p in range(1, 28001):
        text = ""
        for k in range(1, 41):
            text = text + W[(p * 7 + k * k) % 16] + " "
        pos = 1
        while pos <= len(text):
            e = pos + width
            if e > len(text):
                line = text[pos - 1:].rstrip()
                pos = len(text) + 1
            else:
                b = e
                while text[b - 1] != " ":
                    b -= 1
                line = text[pos - 1:b - 1]
                pos = b + 1
            line = centre(line, width)
            lines += 1
            chars += len(line)
            t = line.strip()
            chk = (chk * 31 + (ord(t[0]) if t else 0) + line.find("o") + 1) % 1000003
    print("wrap %d %d %d" % (lines, chars, chk))

main()
