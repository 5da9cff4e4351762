// The product's mark: the page icon's coral square with its voice line.
export function BrandMark({ size = 32 }: { size?: number }) {
  return (
    <svg className="brand-mark" width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" focusable="false">
      <rect width="32" height="32" rx="8" fill="#ff8474" />
      <path d="M7 17h3l2-7 3 13 3-17 3 11h4" fill="none" stroke="#1d1210" strokeWidth="2.5" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}
