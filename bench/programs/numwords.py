ones = ["", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
        "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen",
        "seventeen", "eighteen", "nineteen"]
tens = ["", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"]
def words(n):
    if n >= 1000:
        head = words(n // 1000) + " thousand"
        rest = n % 1000
        if rest == 0: return head
        if rest < 100: return head + " and " + words(rest)
        return head + " " + words(rest)
    if n >= 100:
        head = ones[n // 100] + " hundred"
        rest = n % 100
        if rest == 0: return head
        return head + " and " + words(rest)
    if n >= 20:
        head = tens[n // 10]
        if n % 10 == 0: return head
        return head + "-" + ones[n % 10]
    return ones[n]
def capital(s):
    return s[:1].upper() + s[1:]
def initials(s):
    out = s[:1]
    for i in range(2, len(s) + 1):
        if s[i - 2] == " ": out = out + s[i - 1]
    return out
def main():
    total = sevens = longest = inits = 0
    best = ""
    for i in range(1, 90001):
        w = capital(words(i))
        total += len(w)
        if w.find("seven") >= 0: sevens += 1
        if len(w) > longest:
            longest = len(w); best = w
        inits += ord(initials(w)[0]) + len(initials(w))
    print("numwords %d %d %d %d %s" % (total, sevens, longest, inits, initials(best)))
main()
