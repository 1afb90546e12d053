# Placeholder; replaced once the generated description has been inspected.
